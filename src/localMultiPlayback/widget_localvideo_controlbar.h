#pragma once
// The local pane's button bar and its overflow pop-up. They fit and overflow exactly as the live
// video's bar does, so the pane uses that bar under its own names.
#include "liveview/widget_video_controlbar.h"

using Widget_LocalVideo_Controlbar = Widget_Video_Controlbar;
using Widget_LocalVideo_Controlbar_Menu = Widget_Video_Controlbar_Menu;
