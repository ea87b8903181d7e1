#!/usr/bin/python3
"""Relais série d'essai entre deux voies (des bouts de paires de
pseudo-terminaux) : ce qui vient de la première passe tel quel vers la
seconde ; dans ce qui revient, l'octet de rang RANG (0 = le premier) de chaque
réponse est inversé (XOR 0xFF). Une réponse commence après chaque demande.
Écrit "PRET" sur sa sortie quand les deux voies sont ouvertes."""
import os
import select
import sys
import termios
import tty


def ouvre(chemin):
    fd = os.open(chemin, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    return fd


def main():
    if len(sys.argv) != 4:
        sys.exit("usage : relais_abime.py VOIE_DEMANDES VOIE_REPONSES RANG")
    demandes, reponses = ouvre(sys.argv[1]), ouvre(sys.argv[2])
    rang = int(sys.argv[3])
    vus = 0  # octets de la réponse en cours déjà relayés
    print("PRET", flush=True)
    while True:
        prets, _, _ = select.select([demandes, reponses], [], [], 30)
        if not prets:
            return  # personne depuis 30 s : l'essai est fini
        if demandes in prets:
            octets = os.read(demandes, 4096)
            if not octets:
                return
            os.write(reponses, octets)
            vus = 0
        if reponses in prets:
            octets = bytearray(os.read(reponses, 4096))
            if not octets:
                return
            if vus <= rang < vus + len(octets):
                octets[rang - vus] ^= 0xFF
            vus += len(octets)
            os.write(demandes, bytes(octets))


main()
