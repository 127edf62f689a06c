#pragma once
// The groups the application's screens are registered in, named as the screen sets of the application:
// "Main", "Search", "Edit", "Settings", "Statistic", "Lend", "Details", "Quotes".

#include <QString>

namespace shelvara {

enum class AppStoryboard { main, search, edit, settings, statistic, lend, details, quotes };

QString storyboardName(AppStoryboard storyboard);

} // namespace shelvara
