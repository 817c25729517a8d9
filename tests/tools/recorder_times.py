#!/usr/bin/python3
"""Julian dates and time stamps the recorder-format tests compare with (Python's datetime)."""
import datetime

EPOCH_JD = 2440587.5  # 1970-01-01 00:00 UTC


def julian(*fields):
    d = datetime.datetime(*fields)
    return EPOCH_JD + (d - datetime.datetime(1970, 1, 1)).total_seconds() / 86400


print("dbr configuration 2024-03-05 12:34:56:", repr(julian(2024, 3, 5, 12, 34, 56)))
print("card set prefix 2015-03-12 10:20:30:", repr(julian(2015, 3, 12, 10, 20, 30)),
      datetime.datetime(2015, 3, 12).strftime("%a"),
      int((datetime.datetime(2015, 3, 12, 10, 20, 30) - datetime.datetime(1970, 1, 1)).total_seconds()), "s since 1970")
