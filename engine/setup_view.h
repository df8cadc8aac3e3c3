// The few things the engine asks of the setup window. The window implements this; tests and
// the unattended run use views of their own, so the engine never needs a screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/message.h"

namespace zelph {

class TRegistry;

// The lists that hold the medium: the licence text, the files with their check marks, and the
// two hidden stores of source paths and folders.
// The window's lists: the licence shown (ListBox1), the files to install with their check marks
// (Target.inf), and two hidden ones holding Source.inf and Folders.inf.
enum class ListId { License, FileNames, SourceFiles, Folders };
// The labels the engine writes: Label2 says "Space Required." (and the finished message after the
// copy), InstallSize the space required, DiskSize the chosen drive's free space.
enum class LabelId { Label2, InstallSize, DiskSize };
// The buttons that take the focus: Install, and Cancle (captioned "Close").
enum class FocusTarget { Install, Cancle };
enum class MessageKind { Warning, Error };
// What a person says to programs that hold files the installation replaces.
enum class InUseChoice { Close, Retry, Cancel };

class SetupView {
public:
    virtual ~SetupView() = default;

    // The chooser's current drive: an upper-case letter.
    virtual char DriveLetter() const = 0;

    // Replaces a list's rows; FileNames rows start unchecked.
    virtual void SetRows(ListId list, std::vector<std::string> rows) = 0;
    virtual std::size_t RowCount(ListId list) const = 0;
    // Raises EListError for a row the list does not hold.
    virtual std::string Row(ListId list, std::size_t row) const = 0;
    virtual void SetChecked(std::size_t row, bool checked) = 0;
    virtual bool Checked(std::size_t row) const = 0;

    // Shows the logo from its file's bytes; `name` gives the picture's kind. Raises the picture
    // errors.
    virtual void LoadLogo(const std::string& name, const std::string& bytes) = 0;
    // Texts the window shows, said in its language.
    virtual void SetCaption(LabelId label, const Message& text) = 0;
    virtual void SetTitle(const Message& text) = 0;
    virtual void MoveTo(int top, int left) = 0;
    virtual void Focus(FocusTarget target) = 0;

    // The gauge counts from 0 to its maximum; the position stays between them.
    virtual void SetGaugeMax(std::int64_t maximum) = 0;
    virtual void SetGaugePos(std::int64_t position) = 0;
    virtual std::int64_t GaugePos() const = 0;

    virtual void ShowMessage(MessageKind kind, const Message& text) = 0;
    // Asks the person whether to close `programs` (their names, a line each), to look again
    // after they closed them, or to stop. Only a window with a person at it is asked.
    virtual InUseChoice AskAboutProgramsInUse(const std::string& programs) { return InUseChoice::Close; }
    // The file the copy writes now, shown where the window shows one.
    virtual void ShowCopying(const std::string& path) {}
    // The installation is complete and has a program to offer: a window shows a box with
    // `caption` that the person may tick; StartChosen says, once the window has closed, whether
    // they did. A view without a person starts it only when the run was told to (/RUN).
    virtual void OfferToStart(const Message& caption) {}
    virtual bool StartChosen() const { return false; }
    // Called now and then during long work on the window's thread: lets the system see the
    // window alive and repaint it, without handing input to the controls.
    virtual void KeepResponsive() = 0;

    // Shows the window and returns when it has been closed.
    virtual void ShowModal() = 0;
    virtual TRegistry& Registry() = 0;
};

}  // namespace zelph
