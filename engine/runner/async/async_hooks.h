// What the step's asynchronous pass runs before it walks the request list,
// filled by the subsystems that own the work: the platform services and the
// HTTP client. Each hook is optional.
#pragma once

struct AsyncHooks {
    // Platform-services callback queue, then the reaping of ended HTTP
    // workers (their requests become finished).
    void (*service_callbacks)() = nullptr;
    void (*reap_workers)() = nullptr;
};
extern AsyncHooks g_AsyncHooks;
