// Records the fatal errors of the interpreter and of the runtime in place of
// the end of the process, for one test: each still stops the run it
// happened in, as a captured error does.
#pragma once

#include <string>
#include <vector>

#include "engine/core/system/qb_error.h"
#include "engine/core/vm/vm_execute.h"

class RecordedErrors {
  public:
    RecordedErrors() {
        Messages().clear();
        m_vm = VM_SetErrorHandler([](const char* m) { Messages().emplace_back(m); });
        m_qb = QbError_SetHandler([](const char* m) { Messages().emplace_back(m); });
    }
    ~RecordedErrors() {
        VM_SetErrorHandler(m_vm);
        QbError_SetHandler(m_qb);
    }
    RecordedErrors(const RecordedErrors&) = delete;
    RecordedErrors& operator=(const RecordedErrors&) = delete;

    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

  private:
    VMErrorHandler m_vm;
    QbErrorHandler m_qb;
};
