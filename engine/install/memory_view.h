// A setup view that keeps its lists, check marks, captions and gauge in memory: the base of the
// unattended run's view and of the tests' views.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/setup_view.h"
#include "engine/text/language.h"

namespace zelph {

class MemoryView : public SetupView {
public:
    void SetRows(ListId list, std::vector<std::string> rows) override;
    std::size_t RowCount(ListId list) const override;
    std::string Row(ListId list, std::size_t row) const override;
    void SetChecked(std::size_t row, bool checked) override;
    bool Checked(std::size_t row) const override;
    // Kept in English, as the log says them.
    void SetCaption(LabelId label, const Message& text) override { captions[label] = English().Say(text); }
    void SetTitle(const Message& text) override { title = English().Say(text); }
    void MoveTo(int, int) override {}
    void Focus(FocusTarget) override {}
    void SetGaugeMax(std::int64_t maximum) override;
    void SetGaugePos(std::int64_t position) override;
    std::int64_t GaugePos() const override { return gaugePos; }
    void KeepResponsive() override {}

    std::map<ListId, std::vector<std::string>> lists;
    std::vector<bool> checks;
    std::map<LabelId, std::string> captions;
    std::string title;
    std::int64_t gaugeMax = 100;
    std::int64_t gaugePos = 0;
};

}  // namespace zelph
