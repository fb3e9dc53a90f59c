/*
 * Describes the local-record page to the main window as one page kind: its object name, a factory,
 * and access to its host window. The access functions cast the widget back to the page class and
 * ignore a widget of another class.
 */
#include "localrecordpages.h"
#include "widhet_local_record_scheandmng.h"

#include "mainwindow/mainwindow_featurepages.h"

void registerLocalRecordPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::LocalRecordSchedule);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widhet_Local_record_ScheAndMng(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *frame = qobject_cast<Widhet_Local_record_ScheAndMng *>(p);
        return frame ? frame->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *frame = qobject_cast<Widhet_Local_record_ScheAndMng *>(p))
            frame->setParentWindow(window);
    };
    FeaturePages::registerKind(page);
}
