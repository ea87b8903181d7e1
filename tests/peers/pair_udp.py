#!/usr/bin/env python3
"""Pair UDP des essais : sur 127.0.0.1, renvoie à chaque expéditeur « R: »
suivi de ce qu'il a reçu. Écrit son port sur la sortie, puis s'arrête de
lui-même après --duree secondes (borné : un essai qui échoue ne le laisse
jamais tourner)."""
import argparse
import select
import socket
import sys
import time

p = argparse.ArgumentParser()
p.add_argument("--duree", type=float, default=30.0)
a = p.parse_args()

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
fin = time.monotonic() + a.duree
while time.monotonic() < fin:
    prets, _, _ = select.select([s], [], [], 0.2)
    if not prets:
        continue
    donnees, de = s.recvfrom(65535)
    s.sendto(b"R:" + donnees, de)
sys.exit(0)
