#!/usr/bin/python3
"""Envoie des trames Modbus toutes faites à un vrai serveur et écrit ses
réponses, une ligne hexadécimale par demande (vide si rien n'est venu).

Usage : echange_modbus.py rtu VOIE HEX...   (trames avec leur CRC)
        echange_modbus.py tcp PORT HEX...   (trames avec leur en-tête MBAP)
Le serveur RTU vide la ligne en l'ouvrant : une demande d'essai est répétée
jusqu'à une réponse, au plus 30 s, puis la ligne est vidée des réponses en
double avant les vraies demandes, envoyées une fois chacune.
"""
import os
import select
import socket
import sys
import time
import tty


def lit_rtu(fd, delai):
    # une trame RTU finit par un silence
    recu = b""
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        attente = 0.1 if recu else fin - time.monotonic()
        if not select.select([fd], [], [], max(attente, 0))[0]:
            if recu:
                break
            continue
        recu += os.read(fd, 512)
    return recu


def rtu(voie, trames):
    fd = os.open(voie, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    limite = time.monotonic() + 30
    while time.monotonic() < limite:
        os.write(fd, trames[0])
        if lit_rtu(fd, 2.0):
            break
    while lit_rtu(fd, 1.0):
        pass
    for trame in trames:
        os.write(fd, trame)
        print(lit_rtu(fd, 5.0).hex(" ").upper(), flush=True)
    os.close(fd)


def lit_exactement(s, n):
    recu = b""
    while len(recu) < n:
        morceau = s.recv(n - len(recu))
        if not morceau:
            break
        recu += morceau
    return recu


def tcp(port, trames):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    for trame in trames:
        s.sendall(trame)
        entete = lit_exactement(s, 6)
        suite = lit_exactement(s, int.from_bytes(entete[4:6], "big")) if len(entete) == 6 else b""
        print((entete + suite).hex(" ").upper(), flush=True)
    s.close()


def principal():
    mode, cible = sys.argv[1], sys.argv[2]
    trames = [bytes.fromhex(t) for t in sys.argv[3:]]
    if mode == "rtu":
        rtu(cible, trames)
    else:
        tcp(int(cible), trames)


if __name__ == "__main__":
    principal()
