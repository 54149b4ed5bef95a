/*
 * Gives the interface its shared words through one list, from which both the enumerators here and
 * the keys in the source file are generated, so the two cannot fall out of step. A caller names a
 * word, its enumerator becomes an array index, and the answer is a reference to a stored text.
 * Before a localiser is installed that text is the key itself, held in a different object, so a
 * reference taken that early goes on showing the key. The shorthands at the end are written by
 * hand: a new word gets its number and key from the list, but its shorthand has to be added
 * separately.
 */
#pragma once

#include <QtCore/QString>

// The common words of the interface: localised texts loaded once, on first use, from the
// application's string tables under the key "COMMON_STR_" followed by the word (a key missing
// from the tables leaves the key itself as the text). They follow the language active then.

// The words in load order; KW_COMMON_WORDS(X) calls X(WORD) for each.
#define KW_COMMON_WORDS(X)                                                                                   \
    X(OK)                                                                                                    \
    X(CANCEL)                                                                                                \
    X(YES)                                                                                                   \
    X(NO)                                                                                                    \
    X(ON)                                                                                                    \
    X(OFF)                                                                                                   \
    X(NA)                                                                                                    \
    X(REGULAR)                                                                                               \
    X(DEFAULT)                                                                                               \
    X(TO_DEFAULTS)                                                                                           \
    X(EDIT)                                                                                                  \
    X(DONE)                                                                                                  \
    X(NEXT)                                                                                                  \
    X(BACK)                                                                                                  \
    X(CLOSE)                                                                                                 \
    X(EXIT)                                                                                                  \
    X(QUIT)                                                                                                  \
    X(CONFIRM)                                                                                               \
    X(CONTINUE)                                                                                              \
    X(AGREE)                                                                                                 \
    X(SAVE)                                                                                                  \
    X(COPY)                                                                                                  \
    X(CREATE)                                                                                                \
    X(DELETE)                                                                                                \
    X(REPLACE)                                                                                               \
    X(REPLACE_ALL)                                                                                           \
    X(SKIP)                                                                                                  \
    X(DUPLICATE)                                                                                             \
    X(RENAME)                                                                                                \
    X(APPLY)                                                                                                 \
    X(UPDATE)                                                                                                \
    X(ADD)                                                                                                   \
    X(INSERT)                                                                                                \
    X(SEARCH)                                                                                                \
    X(FIND)                                                                                                  \
    X(HELP)                                                                                                  \
    X(UNDO)                                                                                                  \
    X(RESET)                                                                                                 \
    X(CLEAR)                                                                                                 \
    X(IMPORT)                                                                                                \
    X(EXPORT)                                                                                                \
    X(REFRESH)                                                                                               \
    X(ERROR)                                                                                                 \
    X(WARNING)                                                                                               \
    X(YES_PLEASE)                                                                                            \
    X(NO_THANKS)                                                                                             \
    X(CANCELLING)                                                                                            \
    X(CANCELLED)                                                                                             \
    X(PLEASE_WAIT)                                                                                           \
    X(PLEASE_CONFIRM)                                                                                        \
    X(DONT_ASK_AGAIN)                                                                                        \
    X(NOT_NOW)                                                                                               \
    X(CURR_OF_MAX)                                                                                           \
    X(LOGIN)                                                                                                 \
    X(LOGOUT)                                                                                                \
    X(DOWNLOAD)                                                                                              \
    X(UPLOAD)                                                                                                \
    X(TIMEOUT)                                                                                               \
    X(PRIVATE)                                                                                               \
    X(PUBLIC)                                                                                                \
    X(SORT)                                                                                                  \
    X(SETTINGS)                                                                                              \
    X(PREFERENCES)                                                                                           \
    X(ORGANIZE)                                                                                              \
    X(ARRANGE)

// An enumerator's value is its place in the list, from OK = 0 to ARRANGE = 64, and it indexes the
// key and text arrays directly. Inserting or moving a word renumbers those behind it, so the
// numbers should not be stored or exchanged; the keys do not change with the order. With int as
// the fixed base, any int may be cast to this type, and both lookup functions therefore check the
// range at both ends.
enum class KwCommonWord : int
{
// Turns each entry into an enumerator followed by a comma, which lets Count stand directly after
// the last word. Count is thereby the number of words, 65, and sizes the arrays; it is no word
// itself, and asking for its text gives an empty string.
#define KW_COMMON_WORD_ENUM(word) word,
    KW_COMMON_WORDS(KW_COMMON_WORD_ENUM)
#undef KW_COMMON_WORD_ENUM
        Count
};

// The text of a common word; the same object for the life of the process.
const QString& KwCommonStr(KwCommonWord word);

// The key of a common word, such as "COMMON_STR_OK".
const char* KwCommonStrKey(KwCommonWord word);

// Each shorthand is a function call, not a constant: it cannot be a case label or be joined to a
// string literal, and a text stored at start-up may still be the key. This one asks for index 0
// and gives "COMMON_STR_OK" until a localiser is installed, then the text found under that key.
// The result is a const reference to a shared string, so a caller that wants to change it must
// take a copy.
#define COMMON_STR_OK KwCommonStr(KwCommonWord::OK)
// Whichever word is asked for first after the localiser is installed, all 65 are loaded then;
// later calls only check the range and the service and pick an element.
#define COMMON_STR_CANCEL KwCommonStr(KwCommonWord::CANCEL)
// A different word from YES_PLEASE: this is index 2, the other 44, each with its own key, so the
// tables can word them differently.
#define COMMON_STR_YES KwCommonStr(KwCommonWord::YES)
#define COMMON_STR_NO KwCommonStr(KwCommonWord::NO)
#define COMMON_STR_ON KwCommonStr(KwCommonWord::ON)
#define COMMON_STR_OFF KwCommonStr(KwCommonWord::OFF)
#define COMMON_STR_NA KwCommonStr(KwCommonWord::NA)
#define COMMON_STR_REGULAR KwCommonStr(KwCommonWord::REGULAR)
// The upper-case spelling keeps the enumerator apart from the C++ keyword, as it does for
// CONTINUE, DELETE, PRIVATE and PUBLIC; a lower-case list entry would not compile as an
// enumerator.
#define COMMON_STR_DEFAULT KwCommonStr(KwCommonWord::DEFAULT)
// Underscores inside a word pass into the key unchanged: this one is looked up as
// "COMMON_STR_TO_DEFAULTS".
#define COMMON_STR_TO_DEFAULTS KwCommonStr(KwCommonWord::TO_DEFAULTS)
#define COMMON_STR_EDIT KwCommonStr(KwCommonWord::EDIT)
#define COMMON_STR_DONE KwCommonStr(KwCommonWord::DONE)
#define COMMON_STR_NEXT KwCommonStr(KwCommonWord::NEXT)
#define COMMON_STR_BACK KwCommonStr(KwCommonWord::BACK)
#define COMMON_STR_CLOSE KwCommonStr(KwCommonWord::CLOSE)
// EXIT and QUIT are neighbours, 15 and 16, but not aliases; each has a key of its own, and so have
// SEARCH and FIND.
#define COMMON_STR_EXIT KwCommonStr(KwCommonWord::EXIT)
#define COMMON_STR_QUIT KwCommonStr(KwCommonWord::QUIT)
#define COMMON_STR_CONFIRM KwCommonStr(KwCommonWord::CONFIRM)
#define COMMON_STR_CONTINUE KwCommonStr(KwCommonWord::CONTINUE)
#define COMMON_STR_AGREE KwCommonStr(KwCommonWord::AGREE)
#define COMMON_STR_SAVE KwCommonStr(KwCommonWord::SAVE)
#define COMMON_STR_COPY KwCommonStr(KwCommonWord::COPY)
#define COMMON_STR_CREATE KwCommonStr(KwCommonWord::CREATE)
#define COMMON_STR_DELETE KwCommonStr(KwCommonWord::DELETE)
#define COMMON_STR_REPLACE KwCommonStr(KwCommonWord::REPLACE)
// Looked up as one whole phrase, not put together from the text of REPLACE, so changing that entry
// in the tables leaves this one as it was.
#define COMMON_STR_REPLACE_ALL KwCommonStr(KwCommonWord::REPLACE_ALL)
#define COMMON_STR_SKIP KwCommonStr(KwCommonWord::SKIP)
#define COMMON_STR_DUPLICATE KwCommonStr(KwCommonWord::DUPLICATE)
#define COMMON_STR_RENAME KwCommonStr(KwCommonWord::RENAME)
#define COMMON_STR_APPLY KwCommonStr(KwCommonWord::APPLY)
#define COMMON_STR_UPDATE KwCommonStr(KwCommonWord::UPDATE)
#define COMMON_STR_ADD KwCommonStr(KwCommonWord::ADD)
#define COMMON_STR_INSERT KwCommonStr(KwCommonWord::INSERT)
#define COMMON_STR_SEARCH KwCommonStr(KwCommonWord::SEARCH)
#define COMMON_STR_FIND KwCommonStr(KwCommonWord::FIND)
#define COMMON_STR_HELP KwCommonStr(KwCommonWord::HELP)
#define COMMON_STR_UNDO KwCommonStr(KwCommonWord::UNDO)
#define COMMON_STR_RESET KwCommonStr(KwCommonWord::RESET)
#define COMMON_STR_CLEAR KwCommonStr(KwCommonWord::CLEAR)
#define COMMON_STR_IMPORT KwCommonStr(KwCommonWord::IMPORT)
#define COMMON_STR_EXPORT KwCommonStr(KwCommonWord::EXPORT)
#define COMMON_STR_REFRESH KwCommonStr(KwCommonWord::REFRESH)
#define COMMON_STR_ERROR KwCommonStr(KwCommonWord::ERROR)
#define COMMON_STR_WARNING KwCommonStr(KwCommonWord::WARNING)
#define COMMON_STR_YES_PLEASE KwCommonStr(KwCommonWord::YES_PLEASE)
#define COMMON_STR_NO_THANKS KwCommonStr(KwCommonWord::NO_THANKS)
// CANCEL, CANCELLING and CANCELLED are three entries, 1, 46 and 47. No form is derived from
// another, so each needs its own text in the tables.
#define COMMON_STR_CANCELLING KwCommonStr(KwCommonWord::CANCELLING)
#define COMMON_STR_CANCELLED KwCommonStr(KwCommonWord::CANCELLED)
#define COMMON_STR_PLEASE_WAIT KwCommonStr(KwCommonWord::PLEASE_WAIT)
#define COMMON_STR_PLEASE_CONFIRM KwCommonStr(KwCommonWord::PLEASE_CONFIRM)
// An apostrophe cannot be part of an enumerator, so the word and its key are spelled without one;
// the text in the tables is free to have it.
#define COMMON_STR_DONT_ASK_AGAIN KwCommonStr(KwCommonWord::DONT_ASK_AGAIN)
#define COMMON_STR_NOT_NOW KwCommonStr(KwCommonWord::NOT_NOW)
// The lookup takes no values, so the text comes back just as the tables hold it. If it has places
// for numbers, the caller fills them in on its own copy.
#define COMMON_STR_CURR_OF_MAX KwCommonStr(KwCommonWord::CURR_OF_MAX)
// Spelled as one word, so the key is "COMMON_STR_LOGIN"; a table entry under "COMMON_STR_LOG_IN"
// would not be found, and the key would show instead.
#define COMMON_STR_LOGIN KwCommonStr(KwCommonWord::LOGIN)
#define COMMON_STR_LOGOUT KwCommonStr(KwCommonWord::LOGOUT)
#define COMMON_STR_DOWNLOAD KwCommonStr(KwCommonWord::DOWNLOAD)
#define COMMON_STR_UPLOAD KwCommonStr(KwCommonWord::UPLOAD)
#define COMMON_STR_TIMEOUT KwCommonStr(KwCommonWord::TIMEOUT)
#define COMMON_STR_PRIVATE KwCommonStr(KwCommonWord::PRIVATE)
#define COMMON_STR_PUBLIC KwCommonStr(KwCommonWord::PUBLIC)
#define COMMON_STR_SORT KwCommonStr(KwCommonWord::SORT)
#define COMMON_STR_SETTINGS KwCommonStr(KwCommonWord::SETTINGS)
#define COMMON_STR_PREFERENCES KwCommonStr(KwCommonWord::PREFERENCES)
// This spelling is part of the key, so the tables of every language must use it for the entry,
// however the displayed text is spelled.
#define COMMON_STR_ORGANIZE KwCommonStr(KwCommonWord::ORGANIZE)
// The last word, index 64, one below Count. A word added after it would take 65 and raise Count to
// 66, and the arrays would grow with it, since they are sized from Count.
#define COMMON_STR_ARRANGE KwCommonStr(KwCommonWord::ARRANGE)
