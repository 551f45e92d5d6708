#!/bin/bash
# Prints coloured lines at a steady pace, as a build or a test run would.
for i in $(seq 1 2000); do
  colour=$((31 + i % 7))
  printf '\033[1;%dm%5d\033[0m \033[%dm%-8s\033[0m src/module_%03d.cpp: %s\n' \
    "$colour" "$i" $((30 + (i * 3) % 8)) "[$((i % 4))/4]" $((i % 173)) "compiled in $((i * 7 % 900)) ms"
  sleep 0.02
done
