// A setup window without a screen: it keeps what the engine shows it, so tests can read it back.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/setup_view.h"

namespace zelph::test {

class FakeView : public SetupView {
public:
    char drive = 'C';
    std::map<ListId, std::vector<std::string>> lists;
    std::vector<bool> checks;
    std::string logo = "(none)";
    std::map<LabelId, std::string> captions;
    std::string title;
    int top = -1, left = -1;
    FocusTarget focus{};
    bool focused = false;
    std::int64_t gaugeMax = 100, gaugePos = 0;
    std::vector<std::int64_t> gaugeSteps;  // every position set while copying
    std::vector<std::pair<MessageKind, std::string>> messages;
    std::vector<std::pair<MessageKind, std::string>>* messageLog = nullptr;  // outlives the view
    int responsiveCalls = 0;
    std::function<void(FakeView&)> whileShown;  // what the "user" does in the modal wait
    TRegEdit regEdit;

    char DriveLetter() const override { return drive; }
    void SetRows(ListId list, std::vector<std::string> rows) override;
    std::size_t RowCount(ListId list) const override;
    std::string Row(ListId list, std::size_t row) const override;
    void SetChecked(std::size_t row, bool checked) override;
    bool Checked(std::size_t row) const override;
    void LoadLogo(const std::string& path) override;
    void SetCaption(LabelId label, const std::string& text) override { captions[label] = text; }
    void SetTitle(const std::string& text) override { title = text; }
    void MoveTo(int t, int l) override { top = t, left = l; }
    void Focus(FocusTarget target) override { focus = target, focused = true; }
    void SetGaugeMax(std::int64_t maximum) override { gaugeMax = maximum; }
    void SetGaugePos(std::int64_t position) override;
    std::int64_t GaugePos() const override { return gaugePos; }
    void ShowMessage(MessageKind kind, const std::string& text) override
    {
        messages.emplace_back(kind, text);
        if (messageLog) messageLog->emplace_back(kind, text);
    }
    void KeepResponsive() override { ++responsiveCalls; }
    void ShowModal() override;
    TRegistry& Registry() override { return regEdit.Registry; }
};

}  // namespace zelph::test
