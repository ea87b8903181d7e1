#!/usr/bin/python3
"""Le bout Linux des ports COM d'un préfixe Wine d'essai : un pseudo-terminal
par nom de lien donné, le lien pointant sur son esclave, et un serveur TCP sur
127.0.0.1 par lequel le test (sous Wine) pilote le bout maître.

Commandes, une par ligne, réponse d'une ligne :
  E n HEX   écrit les octets sur le maître n            -> OK
            (sans attendre : ce que le pseudo-terminal ne prend pas
            encore part dès qu'il a de la place, dans l'ordre)
  R n MS HEX  répond HEX sur le maître n, MS ms après les prochains
            octets qu'il reçoit                         -> OK
  L n       rend les octets reçus par le maître n       -> HEX (vide : -)
  F n       ferme le maître n (périphérique disparu)    -> OK
  N n       nouveau pseudo-terminal pour le lien n      -> OK
Le port TCP choisi est écrit dans le fichier donné, une fois prêt."""
import os
import selectors
import socket
import sys
import termios
import time
import tty


class Voie:
    def __init__(self, lien):
        self.lien = lien
        self.maitre = -1
        self.esclave = -1
        self.recu = bytearray()
        self.sortie = bytearray()
        # Réponse armée : (délai en s, octets), puis l'heure où elle part.
        self.reponse = None
        self.depart = None
        self.neuve()

    def neuve(self):
        self.ferme()
        self.maitre, self.esclave = os.openpty()
        # Brut dès le départ : rien n'est renvoyé en écho avant que Wine
        # règle la ligne.
        tty.setraw(self.esclave, termios.TCSANOW)
        os.set_blocking(self.maitre, False)
        chemin = os.ttyname(self.esclave)
        provisoire = self.lien + ".nouveau"
        if os.path.lexists(provisoire):
            os.unlink(provisoire)
        os.symlink(chemin, provisoire)
        os.replace(provisoire, self.lien)
        self.recu.clear()
        self.sortie.clear()
        self.reponse = self.depart = None

    def ferme(self):
        # L'esclave gardé ouvert ici, la ligne ne raccroche pas quand Wine
        # ferme le port ; le fermer avec le maître fait disparaître la voie.
        for fd in (self.maitre, self.esclave):
            if fd >= 0:
                os.close(fd)
        self.maitre = self.esclave = -1

    def lit(self):
        if self.maitre < 0:
            return
        try:
            while True:
                morceau = os.read(self.maitre, 65536)
                if not morceau:
                    return
                self.recu += morceau
                if self.reponse and self.depart is None:
                    self.depart = time.monotonic() + self.reponse[0]
        except (BlockingIOError, OSError):
            return

    def pousse(self):
        """Écrit ce que le maître prend sans attendre ; la réponse armée à son heure."""
        if self.maitre < 0:
            return
        if self.depart is not None and time.monotonic() >= self.depart:
            self.sortie += self.reponse[1]
            self.reponse = self.depart = None
        try:
            while self.sortie:
                n = os.write(self.maitre, self.sortie)
                del self.sortie[:n]
        except (BlockingIOError, OSError):
            return

    def presse(self):
        return bool(self.sortie) or self.reponse is not None


def traite(ligne, voies):
    mots = ligne.split()
    if len(mots) < 2 or not mots[1].isdigit() or int(mots[1]) >= len(voies):
        return "ERREUR"
    v = voies[int(mots[1])]
    if mots[0] == "E" and len(mots) == 3:
        if v.maitre < 0:
            return "ERREUR"
        v.sortie += bytes.fromhex(mots[2])
        v.pousse()
        return "OK"
    if mots[0] == "R" and len(mots) == 4 and mots[2].isdigit():
        if v.maitre < 0:
            return "ERREUR"
        v.reponse = (int(mots[2]) / 1000, bytes.fromhex(mots[3]))
        v.depart = None
        return "OK"
    if mots[0] == "L":
        v.lit()
        texte = v.recu.hex() or "-"
        v.recu.clear()
        return texte
    if mots[0] == "F":
        v.ferme()
        return "OK"
    if mots[0] == "N":
        v.neuve()
        return "OK"
    return "ERREUR"


def main():
    if len(sys.argv) < 3:
        sys.exit("usage : paire_ports.py FICHIER_PORT LIEN...")
    voies = [Voie(lien) for lien in sys.argv[2:]]
    ecoute = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ecoute.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ecoute.bind(("127.0.0.1", 0))
    ecoute.listen(4)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(ecoute.getsockname()[1]))
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])

    choix = selectors.DefaultSelector()
    choix.register(ecoute, selectors.EVENT_READ)
    tampons = {}
    while True:
        # Une réponse armée ou des octets en attente : au plus 1 ms de retard.
        presse = any(v.presse() for v in voies)
        for cle, _ in choix.select(timeout=0.001 if presse else 0.05):
            if cle.fileobj is ecoute:
                client, _ = ecoute.accept()
                choix.register(client, selectors.EVENT_READ)
                tampons[client] = b""
                continue
            client = cle.fileobj
            morceau = client.recv(65536)
            if not morceau:
                choix.unregister(client)
                del tampons[client]
                client.close()
                continue
            tampons[client] += morceau
            while b"\n" in tampons[client]:
                ligne, tampons[client] = tampons[client].split(b"\n", 1)
                reponse = traite(ligne.decode("ascii", "replace"), voies)
                client.sendall(reponse.encode("ascii") + b"\n")
        # Le maître se vide en continu : la file du pseudo-terminal ne se
        # remplit jamais.
        for v in voies:
            v.lit()
            v.pousse()


main()
