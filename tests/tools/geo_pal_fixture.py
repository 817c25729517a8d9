#!/usr/bin/python3
"""Writes the pattern images of the geological legend tests with ImageMagick's convert.

pattern8.bmp: 32 x 32 (cells of 2 x 2), 8 bits a pixel, uncompressed, 24 colours: white ground, a
  black block over cell 1 (pixels 2..3, 0..1 from the top), a red band over cell row 1 (rows 2..3)
  and 21 single pixels of their own colours along the bottom row.
pattern24.bmp: 32 x 32, 24 bits a pixel, white with a green block over cell 1.
Run from tests/data/geopal: /usr/bin/python3 ../../tools/geo_pal_fixture.py
"""
import subprocess

draw = ["-fill", "black", "-draw", "rectangle 2,0 3,1", "-fill", "red", "-draw", "rectangle 0,2 31,3"]
for i in range(21):
    draw += ["-fill", f"rgb({i * 12},{200 - i * 9},60)", "-draw", f"point {i},31"]
subprocess.run(["convert", "-size", "32x32", "xc:white", *draw, "-type", "Palette", "-compress", "None",
                "BMP3:pattern8.bmp"], check=True)
subprocess.run(["convert", "-size", "32x32", "xc:white", "-fill", "rgb(10,200,30)", "-draw",
                "rectangle 2,0 3,1", "-type", "TrueColor", "-compress", "None", "BMP3:pattern24.bmp"],
               check=True)
