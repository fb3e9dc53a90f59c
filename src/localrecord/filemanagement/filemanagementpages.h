#pragma once

// Registers the file page with the main window's page kinds.
void registerFileManagementPages();
