// The contacts file as this run last saw it on disk, and the steps that keep the list in step
// with it: the load, which takes the book as the file holds it; at every save, catching up
// with the file another program may have changed meanwhile; and writing the change.
// The list itself is the caller's (contact_list.h); these steps are handed it.
//
// Every failure here ends the program with one of the two ends below.
#pragma once

#include <cstdint>

#include "store/contact_table.h"

// Appends the contacts of the contacts file in the working directory to `list`, creating
// the file empty when it does not exist, and remembers that file as the book last seen. Ids
// are then unique: a contact whose line gave no id, or the id of an earlier line, gets the
// smallest value no other contact has (in line order; written at the next save). Read under
// the shared lock; a save that a kill cut off while it wrote the file in place is finished
// first. When the file cannot be read, or such a save cannot be finished here: the failure
// exit.
void loadBookFromDisk(ContactTable& list);

// Whether the last load gave `id` to a line without one (or with a repeated one), which the
// file does not hold until the next save writes it. Known only until the file is read again.
bool idGivenAtLoad(std::int32_t id);

// The steps of a save, in this order, under the exclusive FileChangeLock of the file:
//
// 1. A save of another run that a kill cut off while it wrote the file in place is finished;
//    when it cannot be: the failure exit. From here until the new file is in place, the last
//    change is not in the file.
void beginSave();

// 2. When another program has changed the file since this run last read or wrote it (seen
//    by the file's identity, and by its bytes where the file clock cannot tell a later write
//    from this run's), it is read again into `list`, in place of what `list` held, and true
//    is given: the save then makes its changes on what the file holds now. A file that is
//    gone (deleted, or renamed away) is left to be written anew with `list` as it is. When
//    the file cannot be read: the failure exit.
bool catchUpWithBookOnDisk(ContactTable& list);

// 3. Replaces the file with `list`, or, when a save found nothing to write after all (a
//    sync with nothing to change), leaveSaveUnwritten: the last change is then as much in
//    the file as it was before beginSave.
//
//    Replaces the file with `list`, sorted already, and remembers what was written as the
//    book last seen. When the file cannot be written: the failure exit; when it is written
//    but not forced to disk: the saved-change exit.
void writeBookToDisk(const ContactTable& list);
void leaveSaveUnwritten();

// Whether the last change made is in the file: true from the moment a save's file is in
// place until the next save begins. A failure then (running out of memory while drawing)
// must not be reported as a lost change.
bool lastChangeIsInFile();

// The two ends the store makes. The hook runs first (start-up sets it to hand the terminal
// back, so the message lands on the user's own screen).
// - The failure exit, when the file cannot be read or a save fails before its file is in
//   place: FILE_ERROR_MESSAGE and the line naming the file and the reason go to standard
//   error, and the process ends with EXIT_FAILED; the file is as it was.
// - The saved-change exit, when the new file is in place but could not be forced to disk:
//   a message saying so, and status EXIT_CHANGE_SAVED.
using BeforeFailureExit = void (*)();
void setBeforeFailureExit(BeforeFailureExit hook);
