#include "engine/input/dialogs/dialogs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/mutex.h"
#include "engine/ds/ds_services.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/async/async_requests.h"
#include "platform/dialog.h"

namespace {

enum class DialogKind : int32_t { InputQuery = 0, Question = 1, Message = 2, Login = 3 };

struct DialogRequest;
DialogRequest* s_queue = nullptr; // newest first; the tail is on screen

void WipeBuffer(char* bytes, size_t size) {
    volatile char* p = bytes;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

int32_t BuildResult(HTTP_REQ_CONTEXT* request, void*, int32_t* map);

struct DialogRequest : AsyncRequest {
    DialogRequest(DialogKind kind, std::string text1, std::string text2, std::string text3)
        : AsyncRequest(nullptr, 0, BuildResult, nullptr, nullptr), kind(kind), text1(std::move(text1)),
          text2(std::move(text2)), text3(std::move(text3)) {}
    ~DialogRequest() override {
        platform::Dialog_Wipe(&text2);
        if (receive_buffer != nullptr) WipeBuffer(receive_buffer, size_t(receive_size));
    }
    DialogRequest* next_in_queue = nullptr;
    DialogKind kind;
    std::string text1, text2, text3; // caption (login: user), prompt (login: password), default
};

// What the worker of the dialog on screen works with: its own copy of the
// request's texts, since a message box that cannot be closed keeps its
// worker past the end of the run (and of the request).
struct DialogJob {
    DialogJob(const DialogRequest& r, uint64_t run)
        : id(r.id), kind(r.kind), text1(r.text1), text2(r.text2), text3(r.text3), run(run) {}
    ~DialogJob() { platform::Dialog_Wipe(&text2); }
    const int32_t id;
    const DialogKind kind;
    std::string text1, text2, text3;
    const uint64_t run; // the run that asked; a later run takes no answer of it
    platform::DialogSession session;
};

// The dialog on screen and its worker (main thread only).
std::shared_ptr<DialogJob> s_shown;
std::thread s_worker;
// Counts the runs whose dialogs were closed; under "HttpMutex".
uint64_t s_run = 0;

// Hands the answer to the request (the buffer: its bytes and a terminator),
// unless the run that asked has ended.
void Answer(const DialogJob& job, int32_t status, const std::string& buffer, int32_t received) {
    char* copy = static_cast<char*>(std::malloc(buffer.size() + 1));
    if (copy != nullptr) std::memcpy(copy, buffer.c_str(), buffer.size() + 1);
    MutexGuard http(Async_HttpMutex());
    if (job.run != s_run) {
        if (copy != nullptr) WipeBuffer(copy, buffer.size());
        std::free(copy);
        return;
    }
    Async_Complete(job.id, status, copy, copy != nullptr ? int32_t(buffer.size() + 1) : 0, received);
}

// The worker: shows the dialog and answers its request.
void RunDialog(std::shared_ptr<DialogJob> job) {
    switch (job->kind) {
    case DialogKind::InputQuery: {
        std::string answer;
        const bool ok =
            platform::Dialog_InputText(job->text1, job->text2, job->text3, &answer, &job->session);
        if (!ok) answer.clear();
        Answer(*job, ok ? 1 : 0, answer, int32_t(answer.size() + 1));
        platform::Dialog_Wipe(&answer);
        break;
    }
    case DialogKind::Question: {
        const bool yes = platform::Dialog_QuestionInSession(job->text1, job->text2, &job->session);
        Answer(*job, yes ? 1 : 0, yes ? "1" : "", yes ? 2 : 1);
        break;
    }
    case DialogKind::Message:
        platform::Dialog_MessageInSession(job->text1, job->text2, &job->session);
        Answer(*job, 1, "OK", 3);
        break;
    case DialogKind::Login: {
        std::string user = job->text1, password = job->text2;
        const bool ok = platform::Dialog_Login("Login", &user, &password, &job->session);
        // The buffer holds the user name, a terminator and the password.
        std::string buffer = ok ? user + std::string(1, '\0') + password : std::string();
        const int32_t user_length = ok ? int32_t(user.size()) : 0;
        Answer(*job, user_length != 0 ? user_length + 1 : 0, buffer, user_length);
        platform::Dialog_Wipe(&password);
        platform::Dialog_Wipe(&buffer);
        break;
    }
    }
}

// Ends the dialog on screen: its worker is waited for when the dialog could
// be closed (or had ended), and left to finish alone while a message box
// stays up.
void CloseShown() {
    if (s_shown == nullptr) return;
    if (platform::Dialog_Close(&s_shown->session))
        s_worker.join();
    else
        s_worker.detach();
    s_shown.reset();
}

// Opens the oldest request's dialog on a worker; the answer comes back
// through the request, to the asynchronous pass.
void ShowNext() {
    DialogRequest* r = s_queue;
    while (r != nullptr && r->next_in_queue != nullptr)
        r = r->next_in_queue;
    if (r == nullptr || s_shown != nullptr) return;
    auto job = std::make_shared<DialogJob>(*r, s_run);
    try {
        s_worker = std::thread(RunDialog, job);
        s_shown = std::move(job);
    } catch (const std::system_error&) {
        g_DebugConsole->Output("Cannot open a dialog: no thread to show it\n");
        Async_Complete(r->id, 0, nullptr, 0, 0);
    }
}

void Unqueue(DialogRequest* request) {
    for (DialogRequest** link = &s_queue; *link != nullptr; link = &(*link)->next_in_queue) {
        if (*link == request) {
            *link = request->next_in_queue;
            return;
        }
    }
}

int32_t BuildResult(HTTP_REQ_CONTEXT* record, void*, int32_t* map) {
    auto* r = static_cast<DialogRequest*>(record);
    const char* buffer = r->receive_buffer != nullptr ? r->receive_buffer : "";
    switch (r->kind) {
    case DialogKind::InputQuery:
    case DialogKind::Question:
        if (r->kind == DialogKind::Question)
            g_DebugConsole->Output(r->http_status != 0 ? "Finished dialog - IDOK\n"
                                                       : "Finished dialog - IDCANCEL\n");
        *map = DsMap_CreateFromPairs({{"id", double(r->id), nullptr},
                                      {"result", 0, buffer},
                                      {"value", std::strtod(buffer, nullptr), nullptr},
                                      {"status", double(r->http_status), nullptr}});
        break;
    case DialogKind::Message:
        *map = DsMap_CreateFromPairs({{"id", double(r->id), nullptr}, {"status", 1, nullptr}});
        break;
    case DialogKind::Login: {
        const size_t user_length = std::strlen(buffer);
        const char* password = r->receive_size > int32_t(user_length + 1) ? buffer + user_length + 1 : "";
        *map = DsMap_CreateFromPairs({{"id", double(r->id), nullptr},
                                      {"username", 0, buffer},
                                      {"password", 0, password},
                                      {"status", double(r->http_status), nullptr}});
        WipeBuffer(r->receive_buffer, size_t(r->receive_size));
        break;
    }
    }
    // The answered dialog's worker has ended (or is ending) with its answer.
    if (s_shown != nullptr && s_shown->id == r->id) CloseShown();
    Unqueue(r);
    ShowNext();
    return kDialogEventSubtype;
}

int32_t Enqueue(DialogKind kind, std::string text1, std::string text2, std::string text3 = {}) {
    Runner_PrepareForDialog();
    auto* request = new DialogRequest(kind, std::move(text1), std::move(text2), std::move(text3));
    const bool was_empty = s_queue == nullptr;
    request->next_in_queue = s_queue;
    s_queue = request;
    const int32_t id = request->id;
    if (was_empty) ShowNext();
    return id;
}

} // namespace

// A debugger's evaluation holds the game while it runs: its modal dialogs
// answer at once as cancelled, without showing anything or touching the
// input state.
void Dialog_ShowMessage(const std::string& text) {
    if (Debug_Evaluating()) return;
    Runner_PrepareForDialog();
    platform::Dialog_Show(Window_GetCaption(), text, {{1, "OK"}}, 1);
    IO_Clear();
}

bool Dialog_AskQuestion(const std::string& text) {
    if (Debug_Evaluating()) return false;
    Runner_PrepareForDialog();
    const bool yes = platform::Dialog_Question(Window_GetCaption(), text);
    g_DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    IO_Clear();
    return yes;
}

std::optional<std::string> Dialog_AskText(const std::string& prompt, const std::string& default_text) {
    if (Debug_Evaluating()) return std::nullopt;
    Runner_PrepareForDialog();
    std::string answer;
    const bool ok = platform::Dialog_InputText(Window_GetCaption(), prompt, default_text, &answer);
    IO_Clear();
    if (!ok) return std::nullopt;
    return answer;
}

std::string Dialog_DefaultExtension(const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return {};
    const size_t end = filter.find('|', bar + 1);
    const std::string pattern =
        filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    const size_t dot = pattern.find('.');
    return dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
}

namespace {

std::string ChooseFile(bool save, const std::string& filter, const std::string& name,
                       const std::string& folder, const std::string& title) {
    if (Debug_Evaluating()) return {};
    Runner_PrepareForDialog();
    std::string path;
    const bool chosen = platform::Dialog_ChooseFile(save, filter, name, folder, title, &path);
    if (chosen && save) {
        const std::string extension = Dialog_DefaultExtension(filter);
        const size_t slash = path.find_last_of('/');
        const size_t dot = path.find_last_of('.');
        if (!extension.empty() && extension.find('*') == std::string::npos &&
            (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
            path += "." + extension;
    }
    if (chosen) {
        auto allow = save ? platform::g_ChosenFileHooks.allow_write : platform::g_ChosenFileHooks.allow_read;
        if (allow != nullptr) allow(path);
    }
    IO_Clear();
    return chosen ? path : std::string();
}

} // namespace

std::string Dialog_OpenFile(const std::string& filter, const std::string& name, const std::string& folder,
                            const std::string& title) {
    return ChooseFile(false, filter, name, folder, title);
}
std::string Dialog_SaveFile(const std::string& filter, const std::string& name, const std::string& folder,
                            const std::string& title) {
    return ChooseFile(true, filter, name, folder, title);
}

int32_t DialogRequest_Message(const std::string& text) {
    return Enqueue(DialogKind::Message, Window_GetCaption(), text);
}
int32_t DialogRequest_Question(const std::string& text) {
    return Enqueue(DialogKind::Question, Window_GetCaption(), text);
}
int32_t DialogRequest_InputQuery(const std::string& prompt, const std::string& default_text) {
    return Enqueue(DialogKind::InputQuery, Window_GetCaption(), prompt, default_text);
}
int32_t DialogRequest_Login(const std::string& user, const std::string& password) {
    return Enqueue(DialogKind::Login, user, password);
}

void DialogQueue_Close() {
    {
        MutexGuard http(Async_HttpMutex());
        ++s_run;
    }
    CloseShown();
    s_queue = nullptr;
}
