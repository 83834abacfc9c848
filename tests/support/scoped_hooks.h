// Swaps hook tables for one test: each table named is copied on
// construction and put back on destruction, so a test may fill entries with
// stand-ins (or empty them) without leaking them into the tests after it.
//
//   ScopedHooks guard(g_DrawHooks, g_InputHooks);
//   g_DrawHooks.start_frame = ...;
#pragma once

#include <tuple>

template <typename... Tables> class ScopedHooks {
  public:
    explicit ScopedHooks(Tables&... tables) : m_tables(tables...), m_saved(tables...) {}
    ~ScopedHooks() { m_tables = m_saved; }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

  private:
    std::tuple<Tables&...> m_tables;
    std::tuple<Tables...> m_saved;
};
