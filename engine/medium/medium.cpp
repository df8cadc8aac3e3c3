#include "engine/medium/medium.h"

#include "engine/medium/medium_source.h"
#include "engine/system/errors.h"
#include "engine/system/file_services.h"
#include "engine/system/path_rules.h"
#include "engine/system/text_lines.h"

namespace zelph {

namespace {

template <class Read>
auto Attempt(Read read) -> Outcome<decltype(read())>
{
    Outcome<decltype(read())> outcome;
    try {
        outcome.value = read();
    } catch (const std::exception&) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

void RowRefusals(std::vector<std::string>& refusals, const char* list, const Rows& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string problem = RelativePathProblem(rows[i]);
        if (!problem.empty())
            refusals.push_back(std::string(list) + " row " + std::to_string(i + 1) + " (" +
                               rows[i] + ") " + problem);
    }
}

}  // namespace

template <class T>
std::string Outcome<T>::FailureText() const
{
    try {
        Get();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

template struct Outcome<Rows>;
template struct Outcome<std::int64_t>;

std::string Medium::ProductName() const
{
    return folders.Ok() && !folders.value.empty() ? folders.value[0] : "";
}

Medium ReadMedium(const MediumSource& source)
{
    Medium medium;
    medium.folder = source.Where();
    auto list = [&](const char* name) {
        return Attempt([&] { return SplitRows(source.ReadWhole(name)); });
    };
    medium.license = list(kLicenseFile);
    medium.targets = list(kTargetFile);
    medium.sources = list(kSourceFile);
    medium.folders = list(kFoldersFile);
    const std::size_t rows = std::min(medium.targets.value.size(), medium.sources.value.size());
    medium.sizes.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
        medium.sizes.push_back(
            Attempt([&] { return source.SizeOf(medium.sources.value[i]); }));
    return medium;
}

std::vector<std::string> Refusals(const std::string& productName, const Rows& targets,
                                  const Rows& folders)
{
    std::vector<std::string> refusals;
    const std::string nameProblem = ProductNameProblem(productName);
    if (!nameProblem.empty())
        refusals.push_back("The product's name (the first row of Folders.inf" +
                           (productName.empty() ? std::string() : ", " + productName) + ") " +
                           nameProblem);
    RowRefusals(refusals, "Target.inf", targets);
    RowRefusals(refusals, "Folders.inf", folders);
    return refusals;
}

}  // namespace zelph
