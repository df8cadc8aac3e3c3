/*
 * Keeps the lists and check marks in plain containers: loading the file names resets the marks to
 * one unchecked entry per row, and a row out of range raises EListError.
 */
#include "engine/install/memory_view.h"

#include <algorithm>

#include "engine/core/errors.h"

namespace zelph {

void MemoryView::SetRows(ListId list, std::vector<std::string> rows)
{
    if (list == ListId::FileNames) checks.assign(rows.size(), false);
    lists[list] = std::move(rows);
}

std::size_t MemoryView::RowCount(ListId list) const
{
    auto found = lists.find(list);
    // A list that was never set counts as empty, so Row raises EListError before lists.at could
    // fail.
    return found == lists.end() ? 0 : found->second.size();
}

std::string MemoryView::Row(ListId list, std::size_t row) const
{
    if (row >= RowCount(list)) throw EListError(static_cast<long long>(row));
    return lists.at(list)[row];
}

void MemoryView::SetChecked(std::size_t row, bool checked)
{
    if (row >= checks.size()) throw EListError(static_cast<long long>(row));
    checks[row] = checked;
}

bool MemoryView::Checked(std::size_t row) const
{
    if (row >= checks.size()) throw EListError(static_cast<long long>(row));
    return checks[row];
}

void MemoryView::SetGaugeMax(std::int64_t maximum)
{
    // A negative maximum becomes 0, which keeps the bounds of the clamp in SetGaugePos in order.
    // Lowering the maximum pulls the position along: 80 of 100 becomes 50 of 50.
    gaugeMax = std::max<std::int64_t>(maximum, 0);
    gaugePos = std::min(gaugePos, gaugeMax);
}

void MemoryView::SetGaugePos(std::int64_t position)
{
    gaugePos = std::clamp<std::int64_t>(position, 0, gaugeMax);
}

}  // namespace zelph
