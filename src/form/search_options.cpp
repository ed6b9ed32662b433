/*
 * Switches the main window between its basic and advanced views, and copies a search's chosen
 * options onto the form's controls and its search environment. The current view is read from
 * Image7[1]'s visibility, which ShowView sets.
 */
#include "form/search_options.h"

namespace dz {

void ShowView(Form &form, View view)
{
    const bool advanced = view == View::Advanced;
    form.Image7[0]->setVisible(!advanced);
    form.Image7[1]->setVisible(advanced);
    form.frmMain->setOuterHeightTwips(advanced ? kAdvancedHeightTwips : kBasicHeightTwips);
    form.Label3->setCaption(advanced ? QStringLiteral("Basic") : QStringLiteral("Advanced"));
    form.Check1->setValue(advanced ? 1 : 0);
}

void ApplySearchOptions(Form &form, const SearchOptions &options, const std::function<void(View)> &showView)
{
    // A view is applied only when it differs from the current one; a given showView replaces
    // ShowView.
    if (options.view && (*options.view == View::Advanced) != form.Image7[1]->visible()) {
        if (showView)
            showView(*options.view);
        else
            ShowView(form, *options.view);
    }
    // Option index 0 includes host names, 1 leaves them out.
    if (options.hostNames) form.optIncludeHostName->setSelected(*options.hostNames ? 0 : 1);
    // Unlike the optional fields, sweep, probe and storedReportsDir are always applied, so an
    // empty storedReportsDir clears an earlier one.
    form.Check5->setValue(options.sweep ? 1 : 0);
    if (options.customPort) {
        form.chkNewPort->setValue(1);
        form.txtNewPort->setText(*options.customPort);
    }
    form.env.capture.storedReportsDir = options.storedReportsDir;
    form.env.skipProbe = !options.probe;
    if (options.mode) form.env.mode = *options.mode;
}

}  // namespace dz
