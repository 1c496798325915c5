#pragma once

#include <QtGlobal>

#include <chrono>

// The launcher's timings and list limits, named as the rest of the program uses them.
struct LauncherLimits {
    static constexpr std::chrono::milliseconds toastDuration { 2200 };
    static constexpr std::chrono::milliseconds currencyDebounce { 250 };
    static constexpr std::chrono::milliseconds fileSearchDebounce { 180 };
    static constexpr std::chrono::seconds appRescanInterval { 60 };

    static constexpr int suggestionLimit = 8;
    static constexpr int rankedResultLimit = 12;
    static constexpr int rootFileLimit = 6;
    static constexpr int fileSearchResultLimit = 60;
    static constexpr int clipboardLimit = 300;
    static constexpr int processLimit = 40;
    static constexpr int chatHistoryLimit = 100;
    static constexpr int homeFileQueryLength = 3;  // characters before the root search looks for files
    static constexpr int filesModeQueryLength = 2; // characters before the files mode searches
    static constexpr qsizetype clipboardTitleLength = 200;
    static constexpr qsizetype selectionTitleLength = 60;
    static constexpr qsizetype silentScriptToastLength = 80;
};
