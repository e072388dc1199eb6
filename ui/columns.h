#pragma once
// The six columns of the result list, in one table: designed width and alignment. The captions
// are the heading texts in force (Head0 to Head5), set at run time.

#include <Qt>

#include <array>

#include "core/result_row.h"

namespace kova::ui {

struct ColumnSpec {
  Column column;
  int width;
  Qt::Alignment alignment;
};

inline constexpr std::array<ColumnSpec, kColumnCount> kColumns = {{
    {Column::Path, 80, Qt::AlignLeft | Qt::AlignVCenter},
    {Column::Name, 80, Qt::AlignLeft | Qt::AlignVCenter},
    {Column::Size, 50, Qt::AlignRight | Qt::AlignVCenter},
    {Column::Attributes, 40, Qt::AlignLeft | Qt::AlignVCenter},
    {Column::Date, 80, Qt::AlignLeft | Qt::AlignVCenter},
    {Column::Time, 70, Qt::AlignLeft | Qt::AlignVCenter},
}};

}  // namespace kova::ui
