#pragma once

#include <QList>
#include <QtGlobal>

// Saved state of one open pane of a live page.
struct VideoStatus
{
    qint64 groupChannelID = 0;
    int videoIndex = 0;
    bool isCurSelected = false;
    bool isSoundOn = false;
};

// Saved state of one live page; the page fills the layout and sequence fields, its grid the rest.
struct MainViewStatus
{
    int screenIndex = 0;
    int screenBeginIndex = 0;
    bool isScreenEnlarge = false;
    int autoSwitchInterval = 0;
    bool autoSwitchIndependent = false;
    bool autoSwitchIsOn = false;
    QList<VideoStatus> videos;
};
