// A virtual X server for the duration of a test, with DISPLAY pointing at it.
// Tests skip when the server (package xvfb) is not installed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/integration/child_process.h"

namespace input_test {

class VirtualDisplay {
  public:
    // screen: the size and depth of its one screen, as Xvfb takes them.
    explicit VirtualDisplay(const std::string& screen = "1024x768x24") {
        if (access(kServer, X_OK) != 0) return;
        m_display = ":" + std::to_string(700 + getpid() % 200);
        m_server = std::make_unique<ChildProcess>(
            kServer, std::vector<std::string>{m_display, "-screen", "0", screen, "-nolisten", "tcp"});
        const std::string socket = "/tmp/.X11-unix/X" + m_display.substr(1);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
            usleep(100000);
        if (access(socket.c_str(), F_OK) != 0) return;
        setenv("DISPLAY", m_display.c_str(), 1);
        m_ready = true;
    }
    ~VirtualDisplay() {
        if (m_server) {
            m_server->Signal(SIGTERM);
            m_server->WaitForExit(std::chrono::seconds(10));
        }
    }
    bool Ready() const { return m_ready; }

  private:
    static constexpr const char* kServer = "/usr/bin/Xvfb";
    std::string m_display;
    std::unique_ptr<ChildProcess> m_server;
    bool m_ready = false;
};

} // namespace input_test
