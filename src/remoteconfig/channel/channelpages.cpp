/*
 * Registers one factory for each channel page under that page's own kPageIndex. A factory builds a
 * new page on every call and hands it the dialog from its context; only the live display entry
 * looks at the form to choose between two classes.
 */
#include "channelpages.h"

#include "analogch.h"
#include "imagecontrol.h"
#include "ipcamera.h"
#include "livepage.h"
#include "newnvrlivepage.h"
#include "pizpage.h"
#include "privacyzonepage.h"
#include "videoroi.h"

#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

void registerChannelPages()
{
    using namespace RemoteConfig;
    // Newer recorders and cameras place the name and time labels over the live picture.
    registerPage(LivePage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.form == PageForm::Classic)
            return new LivePage(c.shell);
        // Any form other than these two yields a null page, which whoever calls the factory must
        // expect.
        return c.form == PageForm::Newer ? new NewNVRLivePage(c.shell) : nullptr;
    });
    registerPage(ImageControl::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        auto *page = new ImageControl(c.shell);
        // The cast gives null when the context's widget is not a RemoteSetWidget.
        page->setShell(qobject_cast<RemoteSetWidget *>(c.shell));
        return page;
    });
    registerPage(PIZPage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new PIZPage(c.shell); });
    registerPage(IPCamera::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new IPCamera(c.shell); });
    registerPage(AnalogCh::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new AnalogCh(c.shell); });
    registerPage(PrivacyZonePage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new PrivacyZonePage(c.shell); });
    registerPage(VideoRoi::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new VideoRoi(c.shell); });
}
