// The setup window: licence, logo, the files with their check marks, the drive chooser, the
// space figures, the gauge, and the Install and Close buttons.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/exit_codes.h"
#include "engine/install/installation.h"
#include "engine/platform/registry.h"
#include "engine/setup_view.h"
#include "ui/form.h"

namespace zelph::ui {

class ListBox;
class CheckList;
class Label;
class BitmapButton;
class Gauge;

class TSetForm : public Form, public SetupView {
public:
    TSetForm(HWND owner, Installation& run);

    // Handlers, named after their control and event.
    void FormCreate();
    void FormShow();
    void InstallClick();
    void CancleClick();
    void DriveBoxChange();

    // What the engine asks of the window.
    char DriveLetter() const override;
    void SetRows(ListId list, std::vector<std::string> rows) override;
    std::size_t RowCount(ListId list) const override;
    std::string Row(ListId list, std::size_t row) const override;
    void SetChecked(std::size_t row, bool checked) override;
    bool Checked(std::size_t row) const override;
    void LoadLogo(const std::string& name, const std::string& bytes) override;
    void SetCaption(LabelId label, const Message& text) override;
    void SetTitle(const Message& text) override;
    void MoveTo(int top, int left) override;
    void Focus(FocusTarget target) override;
    void SetGaugeMax(std::int64_t maximum) override;
    void SetGaugePos(std::int64_t position) override;
    std::int64_t GaugePos() const override;
    void ShowMessage(MessageKind kind, const Message& text) override;
    InUseChoice AskAboutProgramsInUse(const std::string& programs) override;
    void OfferToStart(const Message& caption) override;
    bool StartChosen() const override;
    void KeepResponsive() override;
    void ShowModal() override { RunModal(); }
    TRegistry& Registry() override { return RegEdit1.Registry; }

protected:
    void OnCreate() override { FormCreate(); }
    void OnShow() override { FormShow(); }
    void OnCloseRequest() override { CancleClick(); }

private:
    ListBox& List(ListId list) const;
    CheckList& FileNames() const;

    Installation& run_;
    TRegEdit RegEdit1;

    // The rows as they were given to the lists, which only this window fills: Install reads
    // every row several times, and asking the controls for each costs a message a row.
    std::map<ListId, std::vector<std::string>> rows_;
    // The gauge moves once per 151 bytes copied: it is found once, not looked up each time.
    Gauge* gauge_ = nullptr;
    bool installing_ = false;
    bool startChosen_ = false;  // the box that offers the program was ticked when the window closed
    // The folder shown first when it is not a drive's default place: an upgrade's installed one,
    // a user's own programs folder.
    std::string upgradeFolder_;
    unsigned long long lastLook_ = 0;
};

}  // namespace zelph::ui
