// What a caller chooses for a search, in one place: the console's options,
// the benchmark's drivers, the screenshot mode and the tests set the form
// through these two functions rather than control by control.
#pragma once

#include "form/form.h"
#include "form/search_mode.h"

#include <QString>
#include <functional>
#include <optional>

namespace dz {

// The window's two views.
enum class View { Basic, Advanced };

// Shows `view` as the icon beside "Advanced"/"Basic" does: the icon pair,
// the window's height, the caption and Check1.
void ShowView(Form &form, View view);

struct SearchOptions {
    // The view; none: the one shown.
    std::optional<View> view;
    // The advanced view's "Include IP Host name in scan (slower)"; none: as
    // it is.
    std::optional<bool> hostNames;
    // Sweep the subnet before the ARP cache is read (Check5).
    bool sweep = true;
    // Test the devices found by their hardware address.
    bool probe = true;
    // The custom port as typed; none: "chkNewPort" stays as it is.
    std::optional<QString> customPort;
    // Read DIR/ipconfig.txt and DIR/arp.txt instead of asking the system.
    QString storedReportsDir;
    // How the search runs; none: as the form has it (the window sets it from
    // its frame "Search options").
    std::optional<SearchMode> mode;
};

// Sets the form as `options` say: the view (only when it differs from the
// one shown, through `showView` when given: the window's own switch), the
// host-name choice, the sweep, the custom port, the stored reports, the
// probe and the mode.
void ApplySearchOptions(Form &form, const SearchOptions &options, const std::function<void(View)> &showView = nullptr);

}  // namespace dz
