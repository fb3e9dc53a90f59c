#pragma once

// Registers the local-record page with the main window's page kinds.
void registerLocalRecordPages();
