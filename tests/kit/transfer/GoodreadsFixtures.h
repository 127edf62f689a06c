#pragma once
// Header lines and rows shaped like the files Goodreads exports: three header shapes, ISBNs written as
// ="..." formulas, slashed dates, 0 for an unrated book and reviews with <br/> breaks.

#include <QString>

namespace transfertest {

inline const QString goodreadsHeader24 = QStringLiteral(
    "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average "
    "Rating,Publisher,Binding,"
    "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
    "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies");

inline const QString goodreadsHeaderNoAverage = QStringLiteral(
    "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Publisher,Binding,"
    "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
    "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies");

inline const QString goodreadsHeaderOld = QStringLiteral(
    "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average "
    "Rating,Publisher,Binding,"
    "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
    "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Recommended For,"
    "Recommended By,Owned Copies,Original Purchase Date,Original Purchase Location,Condition,"
    "Condition Description,BCID");

// Two rows for the 24-column header: a read book with a review and an unrated to-read one whose ISBN
// cells are empty formulas.
inline const QString goodreadsRows24 = QStringLiteral(
    "11,\"Dune (Dune, #1)\",Frank Herbert,\"Herbert, Frank\",,=\"0441013597\",=\"9780441013593\",5,4.25,"
    "Ace Books,Paperback,604,2005,1965,2020/01/31,2019/12/01,,,read,\"Great.<br/><br/>Would read "
    "again.\",,,1,0\n"
    "12,The Left Hand of Darkness,Ursula K. Le Guin,\"Le Guin, Ursula K.\",,=\"\",=\"\",0,4.09,Ace,"
    "Paperback,304,2000,1969,,2021/03/15,to-read,to-read (#3),to-read,,,,0,0");

} // namespace transfertest
