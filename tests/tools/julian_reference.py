#!/usr/bin/python3
"""Reference instants for tests/core/time_calendar_test.cpp, from Python's datetime.

For each instant: the civil fields (UTC, whole microseconds), the Julian date as the nearest
double (exact rational arithmetic, one rounding) and the civil fields that the standard library
gives back for that double (rounded to the microsecond). Run with /usr/bin/python3 and paste the
output into the test.
"""
import datetime
import random
from fractions import Fraction

J2000 = datetime.datetime(2000, 1, 1, 12, 0, 0)  # JD 2451545.0
US_PER_DAY = 86400 * 10**6


def julian(dt):
    us = (dt - J2000) // datetime.timedelta(microseconds=1)
    return float(Fraction(us, US_PER_DAY) + 2451545)


def civil(jd):
    us = round((Fraction(jd) - 2451545) * US_PER_DAY)
    return J2000 + datetime.timedelta(microseconds=us)


def row(dt):
    jd = julian(dt)
    back = civil(jd)
    return ("    {%d, %d, %d, %d, %d, %d, %d, %.17g, %d, %d, %d, %d, %d, %d, %d},"
            % (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.microsecond, jd,
               back.year, back.month, back.day, back.hour, back.minute, back.second, back.microsecond))


def main():
    rng = random.Random(20240229)
    start = datetime.datetime(1901, 1, 1)
    span_us = (datetime.datetime(2099, 12, 31) - start) // datetime.timedelta(microseconds=1)
    print("// random instants")
    for _ in range(40):
        print(row(start + datetime.timedelta(microseconds=rng.randrange(span_us))))
    print("// whole minutes")
    for _ in range(20):
        dt = start + datetime.timedelta(microseconds=rng.randrange(span_us))
        print(row(dt.replace(second=0, microsecond=0)))


if __name__ == "__main__":
    main()
