#include "tests/fake_view.h"

#include <algorithm>

#include "engine/errors.h"
#include "engine/file_services.h"

namespace zelph::test {

void FakeView::SetRows(ListId list, std::vector<std::string> rows)
{
    if (list == ListId::FileNames) checks.assign(rows.size(), false);
    lists[list] = std::move(rows);
}

std::size_t FakeView::RowCount(ListId list) const
{
    auto found = lists.find(list);
    return found == lists.end() ? 0 : found->second.size();
}

std::string FakeView::Row(ListId list, std::size_t row) const
{
    if (row >= RowCount(list)) throw EListError(static_cast<long long>(row));
    return lists.at(list)[row];
}

void FakeView::SetChecked(std::size_t row, bool checked)
{
    if (row >= checks.size()) throw EListError(static_cast<long long>(row));
    checks[row] = checked;
}

bool FakeView::Checked(std::size_t row) const
{
    if (row >= checks.size()) throw EListError(static_cast<long long>(row));
    return checks[row];
}

void FakeView::LoadLogo(const std::string& path)
{
    ReadWholeFile(path);  // the real picture control fails the same way on a missing file
    logo = path;
}

void FakeView::SetGaugePos(std::int64_t position)
{
    gaugePos = std::clamp<std::int64_t>(position, 0, gaugeMax);
    gaugeSteps.push_back(gaugePos);
}

void FakeView::ShowModal()
{
    if (whileShown) whileShown(*this);
}

}  // namespace zelph::test
