# Dates for the packages' time stamps and changelog.

# days_since_epoch(OUT YEAR MONTH DAY): the days from 1970-01-01 to a date
# of the proleptic Gregorian calendar.
function(days_since_epoch out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# changelog_date(OUT_DAYS OUT_RFC2822 HEADING [HOUR]): the date of a
# version's heading in CHANGELOG.md ("## 1.0.0 - 2026-12-31"), as days
# since the epoch and as Debian's changelog writes it, at midnight UTC or
# at HOUR o'clock.
function(changelog_date out_days out_rfc2822 heading)
  set(hour 00)
  if(ARGC GREATER 3)
    string(LENGTH "${ARGV3}" digits)
    set(hour ${ARGV3})
    if(digits EQUAL 1)
      set(hour 0${ARGV3})
    endif()
  endif()
  if(NOT heading MATCHES " ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "no date in the changelog heading \"${heading}\"")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  math(EXPR month_number "${month}")
  math(EXPR day_number "${day}")
  days_since_epoch(days ${year} ${month_number} ${day_number})
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekdays "Sun;Mon;Tue;Wed;Thu;Fri;Sat")
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month_number} - 1")
  set(months "Jan;Feb;Mar;Apr;May;Jun;Jul;Aug;Sep;Oct;Nov;Dec")
  list(GET months ${month_index} month_name)
  set(${out_days} ${days} PARENT_SCOPE)
  set(${out_rfc2822} "${weekday_name}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()
