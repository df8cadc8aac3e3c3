// The programs that hold files, as the system's Restart Manager names them, and closing and
// restarting them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/run_log.h"
#include "engine/platform/system_library.h"

namespace zelph {

// What the installation asks of the Restart Manager; tests give their own.
class ProgramsInUse {
public:
    virtual ~ProgramsInUse() = default;
    // The display names of the programs that use any of `files`.
    virtual std::vector<std::string> ProgramsUsing(const std::vector<std::string>& files) = 0;
    // Closes them (forced: without waiting for them to agree); false when some stay.
    virtual bool Close(bool force) = 0;
    // Starts again what Close closed and registered itself for restarting.
    virtual void Restart() = 0;
};

class RestartManagerSession : public ProgramsInUse {
public:
    // Starts a session; one that cannot start names nobody, and says why in the log.
    explicit RestartManagerSession(RunLog& log);
    ~RestartManagerSession();
    RestartManagerSession(const RestartManagerSession&) = delete;
    RestartManagerSession& operator=(const RestartManagerSession&) = delete;

    std::vector<std::string> ProgramsUsing(const std::vector<std::string>& files) override;
    bool Close(bool force) override;
    void Restart() override;

private:
    struct Functions;
    RunLog& log_;
    std::unique_ptr<SystemLibrary> library_;
    std::unique_ptr<Functions> functions_;
    unsigned long session_ = 0;
    bool started_ = false;
};

}  // namespace zelph
