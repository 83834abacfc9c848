/*
 * Keeps a stack of combined matrices, separate from the transform stack, whose entry 0 always
 * exists so that MatrixStack_Top has something to return.
 */
#include "engine/gfx/view/matrix_stack.h"

namespace {

struct Stack {
    Matrix4 entries[kMatrixStackTop + 1];
    int32_t depth = 0;
    Stack() { Matrix_Identity(&entries[0]); }
};

Stack& S() {
    // Built on first use, so other static initialisers can call in early.
    static Stack stack;
    return stack;
}

} // namespace

void MatrixStack_Clear() {
    Stack& s = S();
    s.depth = 0;
    Matrix_Identity(&s.entries[0]);
}

int32_t MatrixStack_Depth() {
    return S().depth;
}

const Matrix4& MatrixStack_Top() {
    return S().entries[S().depth];
}

bool MatrixStack_Push(const Matrix4* matrix) {
    Stack& s = S();
    if (s.depth >= kMatrixStackTop) return false;
    const Matrix4& below = s.entries[s.depth];
    if (matrix != nullptr)
        Matrix_Multiply(&s.entries[s.depth + 1], *matrix, below);
    else
        s.entries[s.depth + 1] = below;
    ++s.depth;
    return true;
}

// Exposes the next entry with its old contents; MatrixStack_Set can then fill it.
bool MatrixStack_Raise() {
    Stack& s = S();
    if (s.depth >= kMatrixStackTop) return false;
    ++s.depth;
    return true;
}

void MatrixStack_Pop() {
    Stack& s = S();
    // Popping the base entry resets it to identity.
    if (--s.depth < 0) {
        s.depth = 0;
        Matrix_Identity(&s.entries[0]);
    }
}

void MatrixStack_Set(const Matrix4& matrix) {
    S().entries[S().depth] = matrix;
}
