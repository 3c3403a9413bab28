// The messages of a file that is not changed where it lies, which both
// programs print for the same reasons, and the message of each status of
// the replacing (held_files.h): the one list of them, beside each
// program's own table (messages.h).
#pragma once

#include "console.h"
#include "held_files.h"

const Message kCantChangeSymbolicLink = {3, "I can't change \"%s\" in place: it is a symbolic link.", kFileName};
const Message kCantChangeLinkedTwice = {3, "I can't change \"%s\" in place: it has more than one name.", kFileName};
const Message kCantChangeNotWritable = {3, "I can't change \"%s\" in place: it may not be written.", kFileName};
const Message kCantChangeHidden = {3, "I can't change \"%s\" in place: it is hidden or a system file.", kFileName};
const Message kCantChangeNoNewFile = {3, "I can't change \"%s\" in place: no new file can be made in its folder.",
                                   kFileName};
const Message kCantChangeNotAFile = {3, "I can't change \"%s\" in place: it is not a regular file.", kFileName};
const Message kCantChangeFolderNotSynced = {3, "I can't change \"%s\" in place: its folder cannot be read or synced.",
                                         kFileName};
const Message kCantChangeSticky = {3, "I can't change \"%s\" in place: it is another user's, in a sticky folder.",
                                kFileName};
const Message kCantChangeFixed = {3, "I can't change \"%s\" in place: it or its folder is append-only or immutable.",
                               kFileName};
const Message kCantChangeMountPoint = {3, "I can't change \"%s\" in place: it is a mount point.", kFileName};
const Message kCantChangeOwner = {3, "I can't change \"%s\" in place: its owner or group cannot be kept.", kFileName};
const Message kCantChangeAttributes = {
    3, "I can't change \"%s\" in place: its access control list or extended attributes cannot be kept.", kFileName};
const Message kCantChangeChanged = {3, "I can't change \"%s\" in place: another program changed it during the run.",
                                 kFileName};

// What each program says itself of a file replaced (or opened), of one
// that cannot be opened as its input, of a new file not written or not
// put in its place, and of a backup not made.
struct InPlaceOwnMessages {
    const Message* done;
    const Message* cantOpen;
    const Message* cantWrite;
    const Message* noBackup;
};

// The message of a status of OpenInPlace, FinishInPlace or
// TakePlaceInPlace.
inline const Message& InPlaceMessage(InPlaceStatus status, const InPlaceOwnMessages& own) {
    switch (status) {
    case kInPlaceOpened:
    case kInPlaceReplaced:
        return *own.done;
    case kInPlaceNoInput:
        return *own.cantOpen;
    case kInPlaceSymbolicLink:
        return kCantChangeSymbolicLink;
    case kInPlaceLinkedTwice:
        return kCantChangeLinkedTwice;
    case kInPlaceNotWritable:
        return kCantChangeNotWritable;
    case kInPlaceHidden:
        return kCantChangeHidden;
    case kInPlaceNoNewFile:
        return kCantChangeNoNewFile;
    case kInPlaceNotAFile:
        return kCantChangeNotAFile;
    case kInPlaceFolderNotSynced:
        return kCantChangeFolderNotSynced;
    case kInPlaceSticky:
        return kCantChangeSticky;
    case kInPlaceFixed:
        return kCantChangeFixed;
    case kInPlaceMountPoint:
        return kCantChangeMountPoint;
    case kInPlaceOwnerNotKept:
        return kCantChangeOwner;
    case kInPlaceAttributesNotKept:
        return kCantChangeAttributes;
    case kInPlaceChanged:
        return kCantChangeChanged;
    case kInPlaceNotReplaced:
        return *own.cantWrite;
    case kInPlaceNoBackup:
        return *own.noBackup;
    }
    return *own.cantWrite;
}
