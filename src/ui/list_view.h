// The list view of the main screen: the paged table of the shown contacts, the page bar,
// the empty-list notice and the search line, with the page arithmetic they share.
#pragma once

inline constexpr int ROWS_PER_PAGE = 10;
inline constexpr int COLUMN_WIDTH = 20;
inline constexpr int BLANK_ROW_WIDTH = 3 * COLUMN_WIDTH;

inline constexpr const char* NO_CONTACTS_NOTICE = "No Contact Exists!";
inline constexpr const char* SEARCH_PROMPT = "Search For : ";

// The selected row, as an index into `visibleContacts`; may be -1 or past the end, and is
// used only while it lies on the page shown. The page shown, from 0.
extern int selectedIndex;
extern int currentPage;

// Page arithmetic over the number of shown contacts and `currentPage`.
int pageSize();   // rows of a full page: the count, at most ROWS_PER_PAGE
int pageCount();  // at least 1
int firstIndexOnPage();
int lastIndexOnPage();  // -1 while nothing is shown
bool isSelectionOnPage();

void drawSearchBar();
void drawNoContacts();
void drawListHeader();
void drawPageBar();
// Draws the rows of the page; -1 highlights the selected row, any other value that index.
void drawContactRows(int highlightIndex);
