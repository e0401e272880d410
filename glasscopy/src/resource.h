/*
 * String resource numbers for the title and text of the syntax box.
 */
#pragma once
#define IDS_SYNTAX_TITLE 101
#define IDS_SYNTAX_TEXT 102
