"""Comparing decoded pictures in the end-to-end tests: PSNR of two byte
strings of 8-bit samples, and RGBA pixels as RGB."""
import math


def psnr(a, b):
    squared = sum((x - y) ** 2 for x, y in zip(a, b))
    return math.inf if squared == 0 else 10 * math.log10(255 ** 2 * len(a) / squared)


def rgb(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
