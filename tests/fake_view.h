// A setup window without a screen: it keeps what the engine shows it, so tests can read it back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/install/memory_view.h"
#include "engine/platform/registry.h"

namespace zelph::test {

class FakeView : public MemoryView {
public:
    char drive = 'C';
    std::string logo = "(none)";  // the name the logo was given under
    std::string logoBytes;
    int top = -1, left = -1;
    FocusTarget focus{};
    bool focused = false;
    std::vector<std::int64_t> gaugeSteps;  // every position set while copying
    std::vector<std::pair<MessageKind, std::string>> messages;
    std::vector<std::pair<MessageKind, std::string>>* messageLog = nullptr;  // outlives the view
    int responsiveCalls = 0;
    std::function<void(FakeView&)> whileShown;  // what the "user" does in the modal wait
    std::vector<InUseChoice> inUseAnswers;  // what the "user" says to programs in use, in turn
    std::vector<std::string> inUseAsked;    // the programs each question named
    TRegEdit regEdit;

    char DriveLetter() const override { return drive; }
    void LoadLogo(const std::string& name, const std::string& bytes) override;
    void MoveTo(int t, int l) override { top = t, left = l; }
    void Focus(FocusTarget target) override { focus = target, focused = true; }
    void SetGaugePos(std::int64_t position) override
    {
        MemoryView::SetGaugePos(position);
        gaugeSteps.push_back(gaugePos);
    }
    void ShowMessage(MessageKind kind, const Message& said) override
    {
        const std::string text = English().Say(said);
        messages.emplace_back(kind, text);
        if (messageLog) messageLog->emplace_back(kind, text);
    }
    void KeepResponsive() override { ++responsiveCalls; }
    void ShowModal() override
    {
        if (whileShown) whileShown(*this);
    }
    TRegistry& Registry() override { return regEdit.Registry; }
    InUseChoice AskAboutProgramsInUse(const std::string& programs) override
    {
        inUseAsked.push_back(programs);
        const InUseChoice answer = inUseAnswers.empty() ? InUseChoice::Cancel : inUseAnswers.front();
        if (!inUseAnswers.empty()) inUseAnswers.erase(inUseAnswers.begin());
        return answer;
    }
};

}  // namespace zelph::test
