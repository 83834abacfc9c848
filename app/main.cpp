// The one executable: engine and game.
#include <cstdio>

namespace {
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRelease = 999;
constexpr int kVersionBuild = 32908;
}  // namespace

int main(int /*argc*/, char** /*argv*/) {
    std::printf("\n***************************************\n*     Quenby Games Runner v%d.%d(%d)[r%d]    *\n"
                "***************************************\t \n",
                kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild);
    return 0;
}
