#pragma once

// platform
#include "platform/controls/combolist.h"

// app
#include "app/windowtexts.h"

// Qt
#include <QBoxLayout>

// std
#include <array>

namespace qv::test
{

// The six line-setting lists (Combo1 ... Combo6) with the window's entries, each selecting its entry of
// selected (-1 none, as the window starts), added to layout in their order: for the tests that build a
// handler's controls without the window.
inline std::array<ComboList*, 6> addSettingLists(QBoxLayout& layout, const std::array<int, 6>& selected)
{
    const std::array<QStringList, 6> entries = WindowTexts::settingEntries();
    std::array<ComboList*, 6> lists{};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        lists[i] = new ComboList;
        lists[i]->addItems(entries[i]);
        lists[i]->setCurrentIndex(selected[i]);
        layout.addWidget(lists[i]);
    }
    return lists;
}

} // namespace qv::test
