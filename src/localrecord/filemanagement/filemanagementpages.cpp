/*
 * Gives the main window's page registry the callbacks that create the file page and read or change
 * its host window.
 */
#include "filemanagementpages.h"
#include "widget_filemanagement.h"

#include "mainwindow/mainwindow_featurepages.h"

void registerFileManagementPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::File);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_FileManagement(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        // For a page of another class the cast gives null, and the answer is null too.
        auto *frame = qobject_cast<Widget_FileManagement *>(p);
        return frame ? frame->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *frame = qobject_cast<Widget_FileManagement *>(p))
            frame->setParentWindow(window);
    };
    FeaturePages::registerKind(page);
}
