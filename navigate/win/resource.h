/*
 * Numbers the icon and the strings loaded from the program's resources.
 */
#pragma once
#define IDI_NAVIGATE 1
#define IDS_USAGE 101
#define IDS_PROGRAM 102
#define IDS_NO_BROWSER 103
#define IDS_DESIGN_CAPTION 104
