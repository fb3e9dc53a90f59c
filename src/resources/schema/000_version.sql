-- Schema scripts run in file-name order to build the shipped default database.
PRAGMA user_version = 1;
