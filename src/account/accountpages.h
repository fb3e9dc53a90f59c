#pragma once

// Registers the account page kind ("account": the Management menu entry and the home page's
// account button open it) and the client settings dialog (the System menu's Settings entry and
// the home page's settings button).
void registerAccountPages();
