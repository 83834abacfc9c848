// A debugged game whose code is bytecode, for the tests that hold it inside
// that code: code entries assembled and linked into the game, one room with
// the instance 100001 of object 0 at (48, 20), breakpoint requests by code
// address, and the debugger's side on a thread of the test (blocking reads
// of whole replies) while the test's own thread runs the frames.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/object/code.h"
#include "engine/core/object/vm_buffer.h"
#include "tests/debug/support/debugger_client.h"
#include "tools/datapack/bytecode_entries.h"

namespace debug_test {

class DebuggerBytecodeRun : public DebuggerRun {
  protected:
    // Assembles source into a new code entry named `name` (its names linked
    // against the game); its index.
    int32_t Bytecode(const std::string& name, const std::string& source) {
        game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
        const int32_t index = int32_t(game.code.size()) - 1;
        std::string error;
        EXPECT_TRUE(datapack::Bytecode_Attach(game, index, source, &error)) << error;
        return index;
    }

    // Starts the game (version-2 data) in one room holding the instance
    // 100001 of object 0 at (48, 20), then serves and logs in.
    void StartInRoom() {
        g_GameDataHooks.get_link_record = nullptr;
        game.header.major_version = 2;
        datapack::Room room;
        room.name = "rmBreak";
        datapack::RoomInstance instance;
        instance.object = 0;
        instance.id = 100001;
        instance.x = 48;
        instance.y = 20;
        room.instances = {instance};
        game.rooms = {room};
        Start();
        ServeAndLogin();
    }

    // The loaded code of an entry, or null.
    static VMBuffer* CodeOf(const std::string& name) {
        for (CCode* e = Code_FirstEntry(); e != nullptr; e = e->next)
            if (e->name == name && e->code) return e->code.get();
        return nullptr;
    }
    static uint64_t Address(const VMBuffer* code, int32_t offset) {
        return uint64_t(reinterpret_cast<uintptr_t>(code->code)) + uint64_t(offset);
    }
    static Bytes Breakpoint(uint64_t address, bool enabled, const Bytes& condition = {}) {
        Packet p;
        p.U32(1).U64(address).U32(enabled ? 1 : 0).U32(uint32_t(condition.size()));
        p.Put(condition.data(), condition.size());
        return Request(kDebugCmdBreakpoints, p.bytes);
    }

    // The debugger's side on its own thread: blocking reads of whole replies.
    Bytes BlockingReply() {
        Bytes head(8);
        if (!ReadAll(head.data(), 8)) return {};
        uint32_t size = 0;
        std::memcpy(&size, head.data() + 4, 4);
        head.resize(size);
        if (size < 8 || !ReadAll(head.data() + 8, size - 8)) return {};
        return head;
    }
    bool ReadAll(uint8_t* at, size_t n) {
        while (n > 0) {
            const ssize_t r = recv(client, at, n, 0);
            if (r <= 0) return false;
            at += r;
            n -= size_t(r);
        }
        return true;
    }
    // Asks for status replies until one says paused (at most 200 times).
    bool WaitForPause() {
        for (int i = 0; i < 200; ++i) {
            Send(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
            const Bytes status = BlockingReply();
            if (status.size() < 16) return false;
            if (status[12] == 1) return true;
        }
        return false;
    }

    // Runs frames until the debugger thread is done (or three seconds).
    void RunWhile(const std::atomic<bool>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace debug_test
