// The upper case of a UTF-16 unit, as an ordinal comparison that ignores
// case takes it (CompareStringOrdinal): a table of our own, so that the
// program compares the same whatever the locale says. A unit becomes its
// simple upper-case mapping of the Unicode Character Database (14.0,
// UnicodeData.txt) where that lies in the Basic Multilingual Plane and
// goes both ways, the upper case's simple lower-case mapping being the
// unit itself: a to A, é to É, ÿ to Ÿ. Every other unit stays as it is:
// those whose upper case is another's lower case too (ı, ſ, µ, ς, the
// titlecase digraphs such as ǅ), a character whose upper case is more
// than one (ß), and each half of a surrogate pair, so that a character
// outside the plane is never another. (Wine 8.0's table, which Windows'
// ordinal comparison stands for, is the same for every unit of the plane:
// tests/link_replace_unit_test.cpp compares them.)
#pragma once

char16_t UpperCaseUnit(char16_t unit);
