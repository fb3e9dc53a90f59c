/*
 * Registers a factory for each viewer dialog and then the local playback pages. Nothing is built
 * here: a dialog comes into being when its create function is called, and only the file player
 * also takes a path and position to open.
 */
#include "localviewers.h"

#include "localplaybackpages.h"

#include "mainwindow/mainwindow_featurepages.h"
#include "widget_menu_openlog.h"
#include "widget_menu_openpicture.h"
#include "widget_menu_openvideo.h"

void registerLocalViewers()
{
    FeatureDialogs::Dialog picture;
    picture.create = [] { return static_cast<Widget_DialogBase *>(new Widget_Menu_OpenPicture(nullptr, nullptr)); };
    FeatureDialogs::registerDialog(FeatureDialogs::PictureViewer, picture);

    FeatureDialogs::Dialog player;
    player.create = [] { return static_cast<Widget_DialogBase *>(new Widget_Menu_OpenVideo(nullptr, nullptr)); };
    player.openFile = [](QWidget *content, const QString &path, quint64 position) {
        // The content arrives as a plain QWidget, so any other type is ignored.
        if (auto *video = qobject_cast<Widget_Menu_OpenVideo *>(content))
            video->openFile(path, position);
    };
    FeatureDialogs::registerDialog(FeatureDialogs::FilePlayer, player);

    FeatureDialogs::Dialog log;
    log.create = [] { return static_cast<Widget_DialogBase *>(new Widget_Menu_OpenLog(nullptr)); };
    FeatureDialogs::registerDialog(FeatureDialogs::LogFileViewer, log);

    registerLocalPlaybackPages();
}
