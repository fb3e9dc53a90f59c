#pragma once

// Registers the account page kind ("account"): the Management menu entry and the home page's
// account button open it.
void registerAccountPages();
