#include "engine/removal/removal.h"

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/platform/file_services.h"
#include "engine/platform/system_folders.h"
#include "engine/removal/backup.h"
#include "engine/removal/carry_out.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// A list for the closing message: a few names, then how many more.
Message Listed(const std::vector<Message>& paths)
{
    constexpr std::size_t kShown = 10;
    std::vector<Message> parts;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) parts.push_back(Message::Joined({"\n  ", paths[i]}));
    if (paths.size() > kShown) {
        parts.push_back("\n  ");
        parts.push_back(Message(Text::UninstallMore, {Message::Count(static_cast<std::int64_t>(paths.size() - kShown))}));
    }
    return Message::Joined(std::move(parts));
}

Message Summary(const std::string& product, const RemovalReport& report, const RemovalPlan& plan)
{
    std::vector<Message> parts{Message(report.Failed() ? Text::UninstallIncomplete : Text::UninstallRemoved, {product})};
    const auto paragraph = [&](Message heading, const auto& paths) {
        if (paths.empty()) return;
        parts.push_back("\n\n");
        parts.push_back(std::move(heading));
        parts.push_back(Listed(std::vector<Message>(paths.begin(), paths.end())));
    };
    paragraph(Message(Text::UninstallStayed, {product}), report.stayed);
    paragraph(Text::UninstallAtRestart, report.scheduled);
    paragraph(Text::UninstallLeftAlone, plan.refused);
    if (report.Failed()) paragraph(Text::UninstallFailed, report.failed);
    return Message::Joined(std::move(parts));
}

// /LANG= when given, else the language the setup spoke, else the person's display language.
void ChooseLanguage(Removal& removal, RemovalView& view, const std::string& setupSpoke)
{
    const Language* spoke = removal.language || setupSpoke.empty() ? nullptr : removal.languages.Find(setupSpoke);
    const LanguageChoice choice = spoke ? LanguageChoice{spoke, "Language: " + spoke->Code() + ", as the setup spoke"}
                                        : ChooseLanguage(removal.languages, removal.language,
                                                         PreferredDisplayLanguages(removal.log));
    view.SetLanguage(*choice.language);
    removal.log.Note(choice.note);
}

// One setup or removal of a product at a time: a person is told at once and shown the run
// that goes on; an unattended removal waits a while for it to end.
bool TakeProductLock(Removal& removal, RemovalView& view, const std::string& product, InstallScope scope)
{
    removal.lock.emplace(product, scope);
    const bool person = view.PersonAtTheScreen();
    if (removal.lock->TakeTurn(person ? std::chrono::seconds(0) : kWaitForOtherRun, removal.log)) return true;
    view.Error(AlreadyRunningText(product));
    if (person) view.ShowOtherRun(product);
    return false;
}

// The entry that names the folder, if one does.
std::optional<InstalledEntry> EntryFor(TRegistry& registry, const std::string& root)
{
    try {
        return FindInstallation(registry, root);
    } catch (const ENotRemovable&) {
        return std::nullopt;
    }
}

RemovalScope ScopeOf(TRegistry& registry, const InstalledEntry& installation, const std::string& uninstaller)
{
    RemovalScope scope;
    scope.root = installation.root;
    scope.key = installation.EntryPath();
    scope.product = installation.product;
    scope.scope = installation.Scope();
    scope.uninstaller = uninstaller;
    scope.shortcuts = ShortcutScope(registry, installation.Scope(), installation.product);
    scope.windows = WindowsFolder();
    return scope;
}

}  // namespace

Ending RemoveInstallation(Removal& removal, RemovalView& view)
{
    const std::string root = FolderOf(removal.uninstaller);
    TRegistry registry;
    // The product's name from its entry or, where none names this folder (a removal that goes on
    // may just have taken it away), from the folder, which bears it.
    const std::optional<InstalledEntry> found = EntryFor(registry, root);
    const std::string product = found ? found->product : FileNameOf(root);
    view.SetProduct(product);
    ChooseLanguage(removal, view, found ? found->language : "");
    removal.scope = ScopeOf(registry, found.value_or(InstalledEntry{.product = product, .root = root}), removal.uninstaller);
    if (!TakeProductLock(removal, view, product, found ? found->Scope() : InstallScope::Machine)) return Ending::OtherRunHeld;
    // A setup of the product that was killed half-way is taken back first: what it replaced is
    // put back, and the entry and the record are the installation's again.
    RecoverInterruptedRun(root, removal.log);
    // Read again under the lock: the run that held it may have changed or removed it.
    if (removal.lock->Waited() && !EntryFor(registry, root)) {
        // What is left is this uninstaller, which that run could not remove while this one ran
        // from it.
        removal.entryRemoved = true;
        view.Done(Message(Text::UninstallDoneElsewhere, {product}));
        return Ending::Finished;
    }
    const InstalledEntry installation = FindInstallation(registry, root);
    const std::vector<RecordLine> lines = TrustedRecord(installation);
    if (!view.Ask(Message(Text::UninstallQuestion, {installation.product}))) return Ending::UserSaidNo;
    removal.scope = ScopeOf(registry, installation, removal.uninstaller);
    const RemovalPlan plan = PlanRemoval(lines, removal.scope, removal.log);
    removal.scope.above = plan.above;
    view.StartProgress(installation.product);
    RemovalReport report = CarryOut(plan, installation, registry,
                                    [&](std::size_t done, std::size_t total) { view.Progress(done, total); }, removal.log);
    view.EndProgress();
    removal.entryRemoved = report.entryRemoved;
    removal.atRestart = report.scheduled;
    for (const std::string& file : Leftovers(root, removal.scope.uninstaller))
        if (!ToLower(file).ends_with(ToLower(std::string("\\") + kRecordName))) report.stayed.push_back(file);
    const Message summary = Summary(installation.product, report, plan);
    if (report.Failed()) view.Error(summary);
    else view.Done(summary);
    return report.Failed() ? Ending::Failed : Ending::Finished;
}

}  // namespace zelph
